object Form3: TForm3
  object Timer3: TTimer
    Blob = {00FF7e}
  end
end
