// Hands the heap's free memory back to the system. The allocator keeps the
// pages of freed blocks that lie among blocks still in use, so a program that
// lets go of many small blocks at once (a replaced copy of a store's records,
// the copies of a large message) otherwise keeps that memory for good. Takes
// the allocator's locks while it works: not for the hook thread.
#pragma once

namespace quillet::core {

void return_free_heap();

}  // namespace quillet::core
