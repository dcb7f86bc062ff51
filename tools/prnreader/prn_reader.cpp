// prn_reader.cpp: not written yet.
