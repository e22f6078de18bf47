// Program entry. For now a check program for the runtime foundation.
int main() { return 0; }
