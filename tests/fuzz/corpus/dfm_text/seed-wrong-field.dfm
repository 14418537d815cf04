object Form3: TForm3
  object Label2: TTimer
    Interval = 1
  end
end
