// main.cpp - Entry of the raster filter: not written yet.
int main() { return 1; }
