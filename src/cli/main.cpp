#include <cstdio>
int main() { std::puts("glyphmesh-cli"); return 0; }
