/*
 * Builds snippets from one pseudo-random generator with a fixed seed, created afresh in each call.
 * Every helper draws from that same generator, so the order and number of draws decide all later
 * values. Adding, removing or moving a draw therefore changes the data that benchmarks run on.
 */
#include "support/generated_snippets.h"

#include <array>
#include <cstdio>
#include <random>

namespace quillet::bench {
namespace {

constexpr std::array<const char*, 24> kWords{
    "address",  "meeting",  "invoice", "thanks", "weekly",  "report",   "reply",  "signature",
    "order",    "shipping", "support", "refund", "agenda",  "schedule", "note",   "greeting",
    "contract", "review",   "summary", "update", "project", "budget",   "travel", "welcome"};

std::string letters(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(letter(random));
  return text;
}

std::string word(std::mt19937& random) {
  return kWords[std::uniform_int_distribution<std::size_t>(0, kWords.size() - 1)(random)];
}

// Gives the 8-4-4-4-12 form of a version 4 UUID. The digit at index 12 is the version, and the one
// at index 16 keeps two random bits under the fixed variant bits: a drawn 13 becomes 8 | 1,
// written as 9.
std::string uuid(std::mt19937& random) {
  std::uniform_int_distribution<unsigned> hex(0, 15);
  std::string text;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) text += '-';
    unsigned digit = hex(random);
    if (i == 12) digit = 4;
    if (i == 16) digit = 8 | (digit & 3);
    text += "0123456789abcdef"[digit];
  }
  return text;
}

}  // namespace

std::vector<storage::Snippet> generated_snippets(std::size_t count,
                                                 const std::vector<std::string>& abbreviations) {
  std::mt19937 random(20260101);
  std::vector<storage::Snippet> snippets;
  snippets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    storage::Snippet snippet;
    snippet.id = uuid(random);
    // A given abbreviation takes no draws, so passing some also changes the names and contents
    // that follow.
    snippet.abbreviation =
        i < abbreviations.size()
            ? abbreviations[i]
            : letters(random, std::uniform_int_distribution<std::size_t>(3, 7)(random));
    // The running number keeps names distinct even when the same two words are drawn again.
    snippet.name = word(random) + " " + word(random) + " " + std::to_string(i + 1);
    std::string content = "Dear customer, ";
    const std::size_t words = std::uniform_int_distribution<std::size_t>(8, 30)(random);
    for (std::size_t w = 0; w < words; ++w) content += word(random) + (w + 1 < words ? " " : ".");
    snippet.content = content;
    snippet.created_at = snippet.updated_at = "2026-01-01T00:00:00+00:00";
    snippets.push_back(std::move(snippet));
  }
  return snippets;
}

}  // namespace quillet::bench
