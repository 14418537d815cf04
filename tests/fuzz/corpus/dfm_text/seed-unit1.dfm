object Form1: TForm1
  Left = 192
  Top = 114
  AutoSize = True
  BorderStyle = bsDialog
  Caption = 'Vindara 1.0'
  ClientHeight = 289
  ClientWidth = 337
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object Memo1: TMemo
    Left = 0
    Top = 0
    Width = 337
    Height = 257
    Lines.Strings = (
      'Vindara 1.0 bygger p'#229' en revolutionerande teknik som '
      'utvecklades som ett examensarbete i elektrofysik p'#229' Vretholm '
      'Tekniska H'#246'gskola av Kelvo Tramsell, Orvid Bjurn'#228's och Ansgren '
      'Lydemark.'
      ''
      'N'#229'got f'#246'renklat s'#229' byggar det p'#229' att din datorsk'#228'rm skickar ut '
      'st'#228'ndiga elektromagnetiska pulser som reflekteras och '#229'terkastas in i '
      'bilden. Sedan ett par '#229'r tillbaka s'#229' byggs alla nya sk'#228'rmar, b'#229'de TFT '
      'och CRT med ett avancerat filter som m'#228'ter den reflekterade '
      'str'#229'lningen f'#246'r att p'#229' ett mycket exakt s'#228'tt f'#229' kontrasten att bli oerh'#246'rt '
      'h'#246'g! Detta filter '#228'r orsaken till att det idag g'#229'r att med hj'#228'lp av denna '
      'nya teknik ta enkla fotografier med hj'#228'lp av en helt vanlig sk'#228'rm.'
      ''
      'Detta program ger dig helt enkelt m'#246'jlighet att testa denna '
      'fascinerande, banbrytande teknik och '#228'ven om kvalit'#233'n inte '#228'r perfekt '
      #228'nnu s'#229' kan man '#229'tminstonde ana vad som d'#246'ljer sig framf'#246'r '
      'sk'#228'rmen...')
    ReadOnly = True
    TabOrder = 0
  end
  object Button1: TButton
    Left = 0
    Top = 264
    Width = 337
    Height = 25
    Caption = 'P'#197'B'#214'RJA FOTOGRAFERING!!!'
    Default = True
    TabOrder = 1
    OnClick = Button1Click
  end
end
