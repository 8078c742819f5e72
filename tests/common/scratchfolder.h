// A scratch folder per test, removed with everything in it when the object
// goes. Shared by every test that writes files.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <filesystem>

class ScratchFolder
{
public:
    ScratchFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
        // rather than a string literal.
        char templ[] = "/tmp/zorvtestXXXXXX";
        const char* p = ::mkdtemp(templ);
        // If mkdtemp fails, the path stays empty, and file() then builds names such as "/a.txt" at
        // the filesystem root.
        m_path = p ? p : "";
    }
    ~ScratchFolder()
    {
        // The error_code overload reports failures instead of throwing, so a folder that cannot be
        // removed never throws from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    // Both writers return the file's path.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out << bytes;
        return file(name);
    }
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file(name);
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        // Reads the whole file; a missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        // Names come back in no set order, and a missing folder makes the iterator throw.
        for (const auto& e : std::filesystem::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string m_path;
};
