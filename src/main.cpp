// Drellvane: the program entry lives in the front end; this only hands over.
int ProgramMain(int argc, char** argv);

int main(int argc, char** argv) { return ProgramMain(argc, argv); }
