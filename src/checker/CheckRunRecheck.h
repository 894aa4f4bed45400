#pragma once

#include "checker/CheckRun.h"
#include "checker/RowClient.h"

#include <memory>
#include <thread>

// A request to a host that answered earlier, made while a silent stretch is in question.
struct CheckRun::Recheck
{
    std::unique_ptr<RowClient> client;
    std::thread thread;
};
