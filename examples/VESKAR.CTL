Added &D, info file &N
&F files from &O to &W
