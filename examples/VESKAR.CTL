Added &D: &F files, &O to &W, info &N
