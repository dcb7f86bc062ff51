// prn_writer.cpp: not written yet.
