// dumps.cpp: not written yet.
