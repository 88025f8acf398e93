// The platform's file errors: raised by file streams that cannot open or
// create a file, with a message that names the file. They pass through the
// program's own code to the application's error box.
#pragma once

#include <stdexcept>
#include <string>

class EFOpenError : public std::runtime_error {
public:
    explicit EFOpenError(const std::string& path)
        : std::runtime_error("Cannot open file \"" + path + "\"."), FileName(path) {}
    std::string FileName;
};

class EFCreateError : public std::runtime_error {
public:
    explicit EFCreateError(const std::string& path)
        : std::runtime_error("Cannot create file \"" + path + "\"."), FileName(path) {}
    std::string FileName;
};
