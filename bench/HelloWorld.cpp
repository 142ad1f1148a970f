// The yardstick of the cold starts: the smallest C++ program that prints.
#include <cstdio>

int main() {
    std::puts("hello, world");
    return 0;
}
