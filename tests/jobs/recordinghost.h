// The one host the jobs' tests run them in: it keeps what a job logs,
// reports and asks, in order, and answers from a script.
#pragma once
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "jobs/host.h"

// "" for the report that ends the job.
struct PROGRESSREPORT {
    std::string name;
    long long done;
    long long total;
};

struct ASKED {
    Question kind;
    std::string path;
};

// An answer: yes or no, and for a yes to a choosing question the path chosen.
struct ANSWER {
    bool yes = false;
    std::string path;
};

class RECORDINGHOST : public HOST {
public:
    void Log(const std::string& line) override
    {
        log.push_back(line);
        if (onLog)
            onLog(line);
    }
    void Report(const FAILURE& failure) override { failures.push_back(failure); }
    bool Ask(const QUESTION& question) override
    {
        asked.push_back({question.kind, question.path});
        if (answers.empty())
            return false;
        const ANSWER answer = answers.front();
        answers.pop_front();
        if (answer.yes && question.choice && !answer.path.empty())
            question.choice->fileField = answer.path;
        return answer.yes;
    }
    bool Yield() override
    {
        ++yields;
        if (onYield)
            onYield();
        return stop;
    }
    void Refresh() override {}
    void Written(const std::string& path) override { written.push_back(path); }
    void Progress(const char* name, long long done, long long total) override
    {
        progress.push_back({name ? name : "", done, total});
    }
    bool StopRequested() override { return stop; }

    std::vector<std::string> log;
    std::vector<FAILURE> failures;
    std::vector<ASKED> asked;
    std::vector<PROGRESSREPORT> progress;
    std::vector<std::string> written;
    std::deque<ANSWER> answers;
    long yields = 0;
    bool stop = false;

    // What a test does while the job runs: after a line is kept (to read
    // the program's state at that line, or to act on it), and at a yield
    // before the stop is read.
    std::function<void(const std::string&)> onLog;
    std::function<void()> onYield;
};

inline bool operator==(const FAILURE& a, const FAILURE& b)
{
    return a.kind == b.kind && a.file == b.file && a.error == b.error && a.reason == b.reason;
}

inline std::ostream& operator<<(std::ostream& out, const FAILURE& f)
{
    return out << "{" << static_cast<int>(f.kind) << ", " << f.file << ", " << f.error << ", " << f.reason << "}";
}

inline bool operator==(const ASKED& a, const ASKED& b)
{
    return a.kind == b.kind && a.path == b.path;
}

inline std::ostream& operator<<(std::ostream& out, const ASKED& a)
{
    return out << "{" << static_cast<int>(a.kind) << ", " << a.path << "}";
}
