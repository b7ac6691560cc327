Info file of &N, newest file &W
