// status_report.cpp: not written yet.
