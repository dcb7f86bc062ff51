// job_settings.cpp: not written yet.
