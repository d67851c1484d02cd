// The suggestion search at 1k, 10k and 100k entries with one-, two- and
// five-letter queries: the search as the typing engine runs it (store
// snapshots with their cached keys, at most 5 matches, and 1 for the Tab
// partial match), beside a plain implementation of the ranking (every entry
// lower-cased per call, every match built, a stable sort, then a cut). The
// cost of building a snapshot's keys is measured too. At the end the program
// prints how many times faster the real search is than the plain one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "keyboard/suggestions/search.h"
#include "keyboard/support/reference_search.h"

namespace {

using namespace quillet;

// Times two searches over the same generated entries and divides their times. Each benchmark takes
// a size and a query length, gets the shared data set of that size from a cache and the query of
// that length from a fixed list, and makes its collections before the timed loop, so neither the
// generation of the data nor that set-up is counted. A reporter keeps the time of each run by its
// name, and when all have run it pairs the names that differ only in their prefix to print the
// ratios.
constexpr std::uint64_t kMaxSuggestions = 5;
// The lengths must differ, since a benchmark is given a query's length, not its text, and looks
// the text up by it.
const std::vector<std::string> kQueries = {"e", "ad", "signa"};

// Words in lower case, as the capitalising in `name` needs, and of at least five letters, the
// longest prefix that `abbreviation` cuts.
const std::vector<std::string> kWords = {
    "address", "signature", "meeting",  "invoice", "greeting", "reply",   "thanks",
    "project", "schedule",  "deadline", "report",  "summary",  "contact", "phone",
    "office",  "holiday",   "welcome",  "support", "billing",  "order",   "shipping",
    "refund",  "password",  "account",  "server",  "release",  "review",  "draft"};

// Stores of one size, split over the kinds as a user's data might be: 70%
// snippets, 10% genius snippets, 5% power snippets, 5% unprotected
// passwords, 10% templates.
class Data {
 public:
  explicit Data(int entries) {
    // Seeded with the size, so each run of a build measures the same entries.
    std::mt19937 random(static_cast<unsigned>(entries));
    auto word = [&] { return kWords[random() % kWords.size()]; };
    auto name = [&] {
      std::string n = word();
      n[0] = static_cast<char>(n[0] - 'a' + 'A');
      return n + " " + word() + " " + std::to_string(random() % 1000);
    };
    // Two to five letters of a word, then the entry's index: "addr" and 42 give "addr42". The
    // index keeps abbreviations unique within a data set.
    auto abbreviation = [&](int i) {
      return word().substr(0, 2 + random() % 4) + std::to_string(i);
    };
    auto use_count = [&] { return static_cast<std::uint32_t>(random() % 50); };
    for (int i = 0; i < entries; ++i) {
      const std::string id = "id-" + std::to_string(i);
      // Of every 20 entries, 2 are genius snippets, 1 a power snippet, 1 a password, 2 templates
      // and the other 14 snippets: 1,000 entries give 100, 50, 50, 100 and 700.
      switch (i % 20) {
        case 0:
        case 1: {
          storage::GeniusSnippet g;
          g.id = id;
          g.abbreviation = abbreviation(i);
          // An index divisible by 3 leaves the title empty: entry 0 has none, entry 20 has one.
          if (i % 3 != 0) g.title = name();
          g.template_text = "Dear $(input:Name:text), (a:yes/b:no)";
          g.use_count = use_count();
          genius_.snippets.push_back(std::move(g));
          break;
        }
        case 2: {
          storage::PowerSnippet p;
          p.id = id;
          p.abbreviation = abbreviation(i);
          p.title = name();
          p.use_count = use_count();
          power_.snippets.push_back(std::move(p));
          break;
        }
        case 3: {
          storage::UnprotectedPassword p;
          p.id = id;
          p.name = name();
          p.abbreviation = abbreviation(i);
          p.username = "user" + std::to_string(i);
          p.password = crypto::SecretBytes::from_text("secret");
          p.use_count = use_count();
          passwords_.passwords.push_back(std::move(p));
          break;
        }
        case 4:
        case 5: {
          storage::Template t;
          t.id = id;
          t.name = name();
          t.abbreviation = abbreviation(i);
          // A second, separately drawn name, placed after 200 filler characters.
          t.clipboard_data.plain_text = std::string(200, 'x') + " captured " + name();
          t.use_count = use_count();
          templates_.templates.push_back(std::move(t));
          break;
        }
        default: {
          storage::Snippet s;
          s.id = id;
          s.name = name();
          s.abbreviation = abbreviation(i);
          // Repeats the name just set above, so a query found in the name is in the content too.
          s.content = "The stored text of " + s.name + ", long enough to look like a real one.";
          s.tags = {"work"};
          s.use_count = use_count();
          snippets_.snippets.push_back(std::move(s));
          break;
        }
      }
    }
    // Must come after the loop: the snapshots are made from the filled collections.
    snapshots_.emplace(snippets_, genius_, power_, passwords_, templates_);
  }

  // As the typing engine searches: published snapshots with their keys.
  keyboard::SearchCollections indexed() const {
    keyboard::SearchCollections c;
    c.snippets = keyboard::indexed_source<storage::SnippetsKind>(snapshots_->snippets);
    c.genius_snippets = keyboard::indexed_source<storage::GeniusSnippetsKind>(snapshots_->genius);
    c.power_snippets = keyboard::indexed_source<storage::PowerSnippetsKind>(snapshots_->power);
    c.unprotected_passwords =
        keyboard::indexed_source<storage::UnprotectedPasswordsKind>(snapshots_->passwords);
    c.templates = keyboard::indexed_source<storage::TemplatesKind>(snapshots_->templates);
    return c;
  }

  // The same entries as `indexed()`, straight from the collections and without the snapshots. The
  // values go by position, and the empty fourth one is a collection that this data does not fill.
  keyboard::SearchCollections plain() const {
    return {{snippets_.snippets},   {genius_.snippets},    {power_.snippets}, {},
            {passwords_.passwords}, {templates_.templates}};
  }

  const storage::SnippetData& snippets() const { return snippets_; }

 private:
  struct Snapshots {
    Snapshots(const storage::SnippetData& s, const storage::GeniusSnippetData& g,
              const storage::PowerSnippetData& p, const storage::UnprotectedPasswordData& u,
              const storage::TemplateData& t)
        : snippets(s, 1), genius(g, 1), power(p, 1), passwords(u, 1), templates(t, 1) {}
    storage::StoreSnapshot<storage::SnippetData> snippets;
    storage::StoreSnapshot<storage::GeniusSnippetData> genius;
    storage::StoreSnapshot<storage::PowerSnippetData> power;
    storage::StoreSnapshot<storage::UnprotectedPasswordData> passwords;
    storage::StoreSnapshot<storage::TemplateData> templates;
  };

  storage::SnippetData snippets_;
  storage::GeniusSnippetData genius_;
  storage::PowerSnippetData power_;
  storage::UnprotectedPasswordData passwords_;
  storage::TemplateData templates_;
  // Empty until the constructor's last step; `indexed()` reads it without a check.
  std::optional<Snapshots> snapshots_;
};

const Data& data(int entries) {
  static std::map<int, Data> cache;
  auto found = cache.find(entries);
  // Built in place on first use and kept until the program ends. A map's elements stay where they
  // are when others are added, so references handed out earlier remain valid.
  if (found == cache.end()) found = cache.try_emplace(entries, entries).first;
  return found->second;
}

const std::string& query(const benchmark::State& state) {
  // The second argument is the length: 5 picks "signa". A length that no query has falls back to
  // the first, "e".
  const auto length = static_cast<std::size_t>(state.range(1));
  for (const std::string& q : kQueries) {
    if (q.size() == length) return q;
  }
  return kQueries.front();
}

void BM_Search(benchmark::State& state) {
  const keyboard::SearchCollections collections = data(static_cast<int>(state.range(0))).indexed();
  const std::string& q = query(state);
  std::size_t found = 0;
  for (auto _ : state) {
    auto matches = keyboard::search_matches(q, collections, kMaxSuggestions);
    // Overwritten by each pass; the counter shows the last one's number of matches, at most 5.
    found = matches.size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(found);
}

void BM_TabSearch(benchmark::State& state) {
  const keyboard::SearchCollections collections = data(static_cast<int>(state.range(0))).indexed();
  const std::string& q = query(state);
  for (auto _ : state) benchmark::DoNotOptimize(keyboard::search_matches(q, collections, 1));
}

void BM_PlainSearch(benchmark::State& state) {
  // Same data, query and limit as `BM_Search`, so that the two times can be divided.
  const keyboard::SearchCollections collections = data(static_cast<int>(state.range(0))).plain();
  const std::string& q = query(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(testing_support::reference_search(q, collections, kMaxSuggestions));
  }
}

// What each publication of the snippet store costs once, on the first search.
void BM_BuildSnippetKeys(benchmark::State& state) {
  // Only the snippets, 70% of the entries: the argument 1000 builds keys for 700. They are read
  // from the collection, not the snapshot, so each pass does the whole build.
  const auto& snippets = data(static_cast<int>(state.range(0))).snippets().snippets;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        keyboard::SearchKeys::build(std::span<const storage::Snippet>(snippets)));
  }
}

void sizes_and_queries(benchmark::internal::Benchmark* b) {
  for (int entries : {1000, 10000, 100000}) {
    // The arguments become part of the run's name, as in "BM_Search/1000/5", which the reporter
    // relies on.
    for (const std::string& q : kQueries) b->Args({entries, static_cast<long>(q.size())});
  }
  b->Unit(benchmark::kMicrosecond);
}

// Prints, after the table, plain time / real time for each size and query.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Leaves out the aggregates (mean, median) that repetitions add. With repetitions, the last
      // one's time is kept.
      if (run.run_type == Run::RT_Iteration) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, time] : times_) {
      // The prefix is 10 characters long, so "BM_Search/1000/5" leaves "1000/5" and is paired with
      // "BM_PlainSearch/1000/5". With 500 µs for the plain search and 25 µs for the real one, it
      // prints 20.0.
      if (!name.starts_with("BM_Search/")) continue;
      const auto plain = times_.find("BM_PlainSearch/" + name.substr(10));
      // No ratio when a filter left the plain run out, or when the time would make a division by
      // zero.
      if (plain == times_.end() || time <= 0) continue;
      std::printf("search %s: %.1f times faster than the plain search\n", name.substr(10).c_str(),
                  plain->second / time);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

// The real and the plain search need the same sizes, queries and time unit, or their names would
// not pair up and their ratio would be wrong.
BENCHMARK(BM_Search)->Apply(sizes_and_queries);
BENCHMARK(BM_TabSearch)->Apply(sizes_and_queries);
BENCHMARK(BM_PlainSearch)->Apply(sizes_and_queries);
BENCHMARK(BM_BuildSnippetKeys)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // `Initialize` has taken out the flags it knows; whatever is left is reported as an error and
  // nothing is run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
