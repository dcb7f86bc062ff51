// read_raster.cpp: not written yet.
