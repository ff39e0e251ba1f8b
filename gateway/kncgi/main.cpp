// kncgi: one browser request, through the Common Gateway Interface.
int main() { return 0; }
