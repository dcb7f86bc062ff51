// panel_set.cpp: not written yet.
