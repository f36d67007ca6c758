// The include rules of docs/architecture.md, read from the #include lines of the tree: the engine
// (src/platform) includes only the engine and the protocol library, nothing of the game, the room
// server or the online service; the protocol library includes only itself; the room server
// (server/) only itself and the protocol library; the composition root (app/Application.h) is
// included by main alone; the ball, the racket and the match include nothing of the room client
// nor of the match's wire (src/net), which speaks for them; the game's folders include each other
// in a cycle only among the match's actors, whose rules tie them together.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace swerve::test {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(SWERVE_SOURCE_DIR);
const fs::path kSrc = kRoot / "src";

struct Include {
    std::string from;  // path under src
    std::string to;    // path under src
    int line;
};

// The top folder of a path under src ("ball/BallCtrl.h" -> "ball"); files at the top are "main".
std::string Folder(const std::string& path) {
    const auto slash = path.find('/');
    return slash == std::string::npos ? "main" : path.substr(0, slash);
}

// Every quoted include of the .h and .cpp files under `dir`, as written (system headers aside).
std::vector<Include> QuotedIncludes(const fs::path& dir, const fs::path& base) {
    std::vector<Include> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        const std::string from = fs::relative(entry.path(), base).generic_string();
        std::ifstream in(entry.path());
        std::string text;
        int line = 0;
        while (std::getline(in, text)) {
            ++line;
            const auto start = text.find_first_not_of(" \t");
            if (start == std::string::npos || text.compare(start, 8, "#include") != 0) continue;
            const auto open = text.find('"', start);
            const auto close = open == std::string::npos ? open : text.find('"', open + 1);
            if (close == std::string::npos) continue;  // <system> headers
            out.push_back({from, text.substr(open + 1, close - open - 1), line});
        }
    }
    return out;
}

// Every quoted include in src that names a file under src.
std::vector<Include> SourceIncludes() {
    std::vector<Include> out;
    for (Include& i : QuotedIncludes(kSrc, kSrc)) {
        if (fs::exists(kSrc / i.to)) out.push_back(std::move(i));
    }
    return out;
}

// The pairs of distinct folders that reach each other through includes (both ways).
std::set<std::pair<std::string, std::string>> CyclicPairs(const std::vector<Include>& includes) {
    std::map<std::string, std::set<std::string>> edges;
    for (const Include& i : includes) {
        const std::string a = Folder(i.from), b = Folder(i.to);
        if (a != b) edges[a].insert(b);
    }
    std::set<std::string> folders;
    for (const auto& [a, targets] : edges) {
        folders.insert(a);
        folders.insert(targets.begin(), targets.end());
    }
    auto reaches = [&](const std::string& from) {
        std::set<std::string> seen;
        std::vector<std::string> todo{from};
        while (!todo.empty()) {
            const std::string f = todo.back();
            todo.pop_back();
            for (const std::string& g : edges[f]) {
                if (seen.insert(g).second) todo.push_back(g);
            }
        }
        return seen;
    };
    std::map<std::string, std::set<std::string>> reach;
    for (const std::string& f : folders) reach[f] = reaches(f);
    std::set<std::pair<std::string, std::string>> pairs;
    for (const std::string& a : folders) {
        for (const std::string& b : folders) {
            if (a < b && reach[a].count(b) && reach[b].count(a)) pairs.insert({a, b});
        }
    }
    return pairs;
}

TEST(IncludeRules, TheEngineIncludesNothingOfTheGame) {
    for (const Include& i : SourceIncludes()) {
        if (Folder(i.from) == "platform") {
            EXPECT_EQ(Folder(i.to), "platform") << "src/" << i.from << ":" << i.line << " includes " << i.to;
        }
    }
}

// The part of the tree an include names: a top folder ("protocol/X.h" -> "protocol"), "src" for a
// path under src ("platform/core/Log.h"), "unknown" for a file that is nowhere.
std::string Layer(const std::string& include) {
    for (const char* top : {"protocol", "server", "cloud", "tests", "tools", "web"}) {
        if (include.rfind(std::string(top) + "/", 0) == 0 && fs::exists(kRoot / include)) return top;
    }
    if (fs::exists(kSrc / include)) return "src";
    return "unknown";
}

// Which layers each layer may include (its own files always). Everything else of the tree, and
// any include that names no file of it, breaks the rule.
TEST(IncludeRules, EachLayerIncludesOnlyTheLayersBelowIt) {
    struct Rule {
        const char* dir;
        std::set<std::string> allowed;
    };
    const Rule rules[] = {
        {"protocol", {"protocol"}},
        {"server", {"server", "protocol"}},
        {"src/platform", {"src", "protocol"}},
    };
    for (const Rule& rule : rules) {
        const auto includes = QuotedIncludes(kRoot / rule.dir, kRoot);
        EXPECT_FALSE(includes.empty()) << rule.dir << " has no includes: the walk looks in the wrong place";
        for (const Include& i : includes) {
            const std::string layer = Layer(i.to);
            EXPECT_TRUE(rule.allowed.count(layer))
                << i.from << ":" << i.line << " includes " << i.to << " (" << layer << ")";
            // Under src, the engine's files include only the engine's.
            if (layer == "src" && std::string(rule.dir) == "src/platform") {
                EXPECT_EQ(Folder(i.to), "platform") << i.from << ":" << i.line << " includes " << i.to;
            }
        }
    }
}

TEST(IncludeRules, OnlyMainIncludesTheCompositionRoot) {
    for (const Include& i : SourceIncludes()) {
        if (i.to == "app/Application.h" && i.from != "app/Application.cpp") {
            EXPECT_EQ(i.from, "main.cpp") << "src/" << i.from << ":" << i.line << " includes " << i.to;
        }
    }
}

TEST(IncludeRules, TheBallTheRacketAndTheMatchKnowNothingOfTheRoom) {
    for (const Include& i : SourceIncludes()) {
        const std::string from = Folder(i.from);
        if (from != "ball" && from != "racket" && from != "match") continue;
        const bool roomClient = i.to.rfind("platform/net/", 0) == 0;
        EXPECT_FALSE(roomClient || Folder(i.to) == "net") << "src/" << i.from << ":" << i.line << " includes " << i.to;
    }
}

TEST(IncludeRules, GameFoldersFormCyclesOnlyAmongTheMatchsActors) {
    const std::set<std::string> actors{"ball", "racket", "match", "ai", "net"};
    const std::vector<Include> includes = SourceIncludes();
    const auto pairs = CyclicPairs(includes);
    for (const auto& [a, b] : pairs) {
        if (actors.count(a) && actors.count(b)) continue;
        // The edges that close the cycle, to show where to cut.
        std::string where;
        for (const Include& i : includes) {
            const std::string fa = Folder(i.from), fb = Folder(i.to);
            if ((fa == a && fb == b) || (fa == b && fb == a)) where += "\n  src/" + i.from + " -> " + i.to;
        }
        ADD_FAILURE() << a << " and " << b << " include each other:" << where;
    }
    std::cout << "folder pairs in include cycles: " << pairs.size() << "\n";
}

// The online service's core and its server live under cloud/; the game reaches them only as a
// backend (platform/services/CloudBackend.h), so the shipped program links none of the server's
// libraries. An include of cloud/ from src, by its path or by a name that only cloud/ holds, would
// undo that.
TEST(IncludeRules, NothingInSrcIncludesTheServiceCore) {
    const fs::path root = fs::path(SWERVE_SOURCE_DIR);
    std::vector<std::string> cloudNames;
    for (const auto& entry : fs::recursive_directory_iterator(root / "cloud")) {
        if (entry.is_regular_file() && entry.path().extension() == ".h")
            cloudNames.push_back(entry.path().filename().string());
    }
    ASSERT_FALSE(cloudNames.empty()) << "the service's headers are where this test looks for them";
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kSrc)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            const auto start = text.find_first_not_of(" \t");
            if (start == std::string::npos || text.compare(start, 8, "#include") != 0) continue;
            const auto open = text.find_first_of("\"<", start);
            const auto close = open == std::string::npos ? open : text.find_first_of("\">", open + 1);
            if (close == std::string::npos) continue;
            const std::string to = text.substr(open + 1, close - open - 1);
            const std::string name = fs::path(to).filename().string();
            ++checked;
            const bool byPath = to.rfind("cloud/", 0) == 0 && fs::exists(root / to);
            const bool byName = !fs::exists(kSrc / to) && !fs::exists(entry.path().parent_path() / to) &&
                                std::find(cloudNames.begin(), cloudNames.end(), name) != cloudNames.end();
            EXPECT_FALSE(byPath || byName) << fs::relative(entry.path(), root).generic_string() << ":" << line
                                           << " includes " << to << " of the service (cloud/)";
        }
    }
    EXPECT_GT(checked, 100) << "the includes of src were read";
}

}  // namespace
}  // namespace swerve::test
