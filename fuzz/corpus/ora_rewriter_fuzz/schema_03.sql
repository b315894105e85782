
-- Goods: TypPozTow is the goods kind (1 fuel, 2, 4, 8, 32, 128 exported;
