// convert_page.cpp: not written yet.
