// The yardstick: the same dialogue written the plain stdio way, with scanf,
// printf and puts, as a straightforward C program would be. It has no key
// wait and no end-of-input handling, so feed it input that ends with a y.
#include <cstdio>

int main() {
    float r = 0;
    float n = 0;
    float position = 0;
    char answer[256] = " ";
    std::puts("Program of percentile ");
    std::puts("By Miss Velmora Quintaraph");
    std::puts("Class 6/1 No.15 ID61837");
    std::puts("Rendalvoru school");
    while (answer[0] != 'y') {
        std::printf("input r = ");
        if (std::scanf("%f", &r) == EOF) return 0;
        std::printf("input n = ");
        if (std::scanf("%f", &n) == EOF) return 0;
        position = r * (n + 1) / 100;
        std::printf("\noutput Pr is %.2f", static_cast<double>(position));
        std::printf("\nResult of Percentile Analysis");
        std::printf(position <= 50 ? "\nBad" : "\nTheBest");
        std::printf("\nAre you Exit Program  (y or n) : ");
        if (std::scanf("%255s", answer) == EOF) return 0;
    }
    return 0;
}
