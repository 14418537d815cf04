object Form2: TForm2
  Left = -5
  Top = 2147483647
  Caption = 'Inv'#228'ntar '#13#10'data' + '...'
  ClientWidth = 300
  ClientHeight = 200
  AutoSize = True
  Scaled = True
  PixelsPerInch = 120
  WindowState = wsMaximized
  BorderStyle = bsDialog
  Position = poDesigned
  Color = clBtnFace
  Font.Style = [fsBold, fsItalic, fsUnderline, fsStrikeOut]
  Font.Charset = ANSI_CHARSET
  Font.Height = -11
  Font.Name = 'Verdana'
  OnShow = FormShow
  object Panel1: TPanel
    Align = alClient
    BevelOuter = bvNone
    Caption = ''
    object Image1: TImage
      AutoSize = True
      Center = True
      Picture.Data = TJPEGImage 'orangutan.jpg'
    end
    object Label1: TLabel
      Caption = 'OK!'
      Font.Color = clRed
      ParentFont = False
      Visible = False
    end
  end
  object Memo1: TMemo
    Lines.Strings = (
      'rad ett'
      ''
      'rad '#246'tre')
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 1
  end
  object Button1: TButton
    Caption = '&Avsluta'
    Default = True
    Cancel = True
    TabOrder = 0
    OnClick = Button1Click
  end
  object Timer1: TTimer
    Enabled = True
    Interval = 8000
    OnTimer = Timer1Timer
  end
end
