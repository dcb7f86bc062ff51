// plane_encoder.cpp: not written yet.
