Added to this area on &D
