// self_test.cpp: not written yet.
