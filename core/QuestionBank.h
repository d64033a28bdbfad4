#pragma once
// The one test: where each question's controls stand, its page and its correct option.
#include <array>
#include <cstddef>

struct Question {
    int groupTop;  // caption box, in the window
    int buttonTop; // option button "1"; the others follow 32 pixels apart
    int imageTop;  // picture, in the panel
    int imageHeight;
    int page;
    int correct; // 1..4
};

inline constexpr int kQuestionCount = 18;
inline constexpr int kPageCount = 9;

// Laid out by hand, three questions a line.
// clang-format off
inline constexpr std::array<Question, kQuestionCount> kQuestions = {{
    {16, 32, 0, 577, 1, 3},      {224, 240, 208, 577, 1, 1}, {464, 472, 456, 577, 1, 1},
    {16, 32, 0, 577, 2, 2},      {224, 240, 208, 569, 2, 2}, {16, 32, 0, 593, 3, 4},
    {16, 32, 0, 593, 4, 1},      {160, 176, 160, 593, 4, 3}, {296, 312, 280, 593, 4, 1},
    {16, 32, 0, 561, 5, 3},      {456, 472, 448, 561, 5, 3}, {16, 32, 0, 561, 6, 2},
    {256, 272, 248, 561, 6, 4},  {16, 32, 0, 561, 7, 4},     {320, 336, 312, 561, 7, 2},
    {480, 496, 464, 561, 7, 4},  {16, 32, 0, 561, 8, 1},     {16, 32, 0, 561, 9, 3},
}};
// clang-format on

// Question k (1-based).
constexpr const Question& QuestionAt(int k) {
    return kQuestions[size_t(k - 1)];
}

// A page's pictures are those of its questions; k ends its page when k+1 is on the next.
constexpr bool LastOfPage(int k) {
    return k < kQuestionCount && QuestionAt(k + 1).page != QuestionAt(k).page;
}
