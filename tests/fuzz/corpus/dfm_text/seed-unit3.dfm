object Form3: TForm3
  Left = 188
  Top = 108
  BorderStyle = bsNone
  Caption = 'fotografering p'#229'g'#229'r!'
  ClientHeight = 606
  ClientWidth = 862
  Color = clBlack
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  WindowState = wsMaximized
  OnShow = FormShow
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 862
    Height = 606
    Align = alClient
    Caption = '+'
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clSilver
    Font.Height = -99
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 0
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = Timer1Timer
  end
end
