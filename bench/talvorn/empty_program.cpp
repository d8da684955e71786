// A program that does nothing: the benchmark times its start and exit the way it times talvorn's,
// the part of a run that any program started by cron pays.
int main() { return 0; }
