// option_lookup.cpp: not written yet.
