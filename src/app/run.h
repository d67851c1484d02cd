#pragma once

// The program's entry: builds the application and runs it until it quits.
namespace quillet::app {

int run(int argc, char** argv);

}  // namespace quillet::app
