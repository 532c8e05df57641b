// Working memory under test: operations run on a thread of their own, which
// keeps no blocks yet, so that every block they need is allocated.
#pragma once

#include <thread>

#include "gnr_picture/LxThreadBlock.h"

// Runs work on a fresh thread whose allocations of working memory after
// the first `succeed` are refused (-1: none refused).
template <class Work> void OnFreshThread(int succeed, Work work)
{
    std::thread([&] {
        lxpic::RefuseThreadBytesAfter(succeed);
        work();
        lxpic::RefuseThreadBytesAfter(-1);
    }).join();
}

// The same, refusing only the allocation after the first `succeed`.
template <class Work> void OnFreshThreadRefusingOnce(int succeed, Work work)
{
    std::thread([&] {
        lxpic::RefuseThreadBytesOnce(succeed);
        work();
        lxpic::RefuseThreadBytesAfter(-1);
    }).join();
}
