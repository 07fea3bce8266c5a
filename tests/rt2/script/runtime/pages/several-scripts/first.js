var order = ["first"];
