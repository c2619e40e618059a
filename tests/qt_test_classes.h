// The window test programs' registry of Qt Test classes: each class
// registers itself by name, and the program runs the class named on its
// command line (CTest runs one class a test), or every class.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace kit::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;
void RegisterTestClass(const char* name, TestFactory factory);

template <typename T>
struct TestClassRegistration {
  explicit TestClassRegistration(const char* name) {
    RegisterTestClass(name, [] { return std::unique_ptr<QObject>(new T); });
  }
};

// "PROGRAM [CLASS [Qt Test options]]": the exit status (2 for an unknown
// class).  A QApplication must exist.
int RunTestClasses(int argc, char** argv);

}  // namespace kit::test
