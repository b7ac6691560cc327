[&D] &F files, &O..&W
