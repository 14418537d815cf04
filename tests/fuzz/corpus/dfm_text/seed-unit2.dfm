object Form2: TForm2
  Left = 170
  Top = 70
  BorderStyle = bsNone
  Caption = 'Form2'
  ClientHeight = 606
  ClientWidth = 862
  Color = clBtnFace
  Font.Charset = ANSI_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Verdana'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  WindowState = wsMaximized
  OnShow = FormShow
  object Label1: TLabel
    Left = 0
    Top = 0
    Width = 157
    Height = 13
    Caption = 'Kontrollerar din h'#229'rdvara...'
  end
  object Label2: TLabel
    Left = 0
    Top = 16
    Width = 134
    Height = 13
    Caption = 'Kalibrerar kontrastfilter'
  end
  object Label3: TLabel
    Left = 0
    Top = 32
    Width = 124
    Height = 13
    Caption = 'Scannar EMV-omr'#229'de'
  end
  object Label4: TLabel
    Left = 0
    Top = 48
    Width = 97
    Height = 13
    Caption = 'FOTOGRAFERAR!'
  end
  object Label5: TLabel
    Left = 176
    Top = 0
    Width = 21
    Height = 13
    Caption = 'OK!'
    Font.Charset = ANSI_CHARSET
    Font.Color = clRed
    Font.Height = -11
    Font.Name = 'Verdana'
    Font.Style = [fsBold]
    ParentFont = False
    Visible = False
  end
  object Label6: TLabel
    Left = 176
    Top = 16
    Width = 21
    Height = 13
    Caption = 'OK!'
    Font.Charset = ANSI_CHARSET
    Font.Color = clRed
    Font.Height = -11
    Font.Name = 'Verdana'
    Font.Style = [fsBold]
    ParentFont = False
    Visible = False
  end
  object Label7: TLabel
    Left = 176
    Top = 32
    Width = 21
    Height = 13
    Caption = 'OK!'
    Font.Charset = ANSI_CHARSET
    Font.Color = clRed
    Font.Height = -11
    Font.Name = 'Verdana'
    Font.Style = [fsBold]
    ParentFont = False
    Visible = False
  end
  object Label8: TLabel
    Left = 176
    Top = 48
    Width = 21
    Height = 13
    Caption = 'OK!'
    Font.Charset = ANSI_CHARSET
    Font.Color = clRed
    Font.Height = -11
    Font.Name = 'Verdana'
    Font.Style = [fsBold]
    ParentFont = False
    Visible = False
  end
  object Panel1: TPanel
    Left = 0
    Top = 84
    Width = 313
    Height = 313
    Caption = 'Inv'#228'ntar data...'
    TabOrder = 0
    object Image1: TImage
      Left = -120
      Top = -16
      Width = 500
      Height = 375
      AutoSize = True
      Picture.Data = TJPEGImage 'orangutan.jpg'
      Visible = False
    end
  end
  object Button1: TButton
    Left = 8
    Top = 408
    Width = 121
    Height = 25
    Caption = 'AVSLUTA / AVBRYT'
    TabOrder = 1
    OnClick = Button1Click
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 8000
    OnTimer = Timer1Timer
  end
  object Timer2: TTimer
    Enabled = False
    Interval = 4000
    OnTimer = Timer2Timer
  end
  object Timer3: TTimer
    Enabled = False
    Interval = 7000
    OnTimer = Timer3Timer
  end
end
