Added to the archive &D: &F files dated &O to &W, info &N
