int delta;
