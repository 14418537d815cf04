object Form1: TForm1
  object Button1: TButton
    OnClick = NoSuchHandler
  end
end
