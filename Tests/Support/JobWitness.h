// The strongest witness of a queue default: what a job printed to the queue
// gets. Submits held jobs to the private cupsd and reads printer and job
// attributes with ipptool over its socket.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// Every "name (type) = value" line that ipptool prints for an operation on
// the queue of the shared private cupsd, as pairs in reply order (an
// attribute that cupsd reports twice gives two pairs). `operationAttributes`
// are extra ipptool lines after those of the operation group (ATTR lines of
// it, then maybe other groups and a FILE).
std::vector<std::pair<std::string, std::string>> ipptool(
    const std::string& queue, const std::string& operation, const std::string& operationAttributes = {});

// The values of one attribute in such a reply, in order.
std::vector<std::string> ippValues(const std::string& queue, const std::string& operation, const std::string& name);

// Prints a small text job held on the queue (lp -H hold) and gives its
// attributes as cupsd reports them (Get-Job-Attributes).
std::vector<std::pair<std::string, std::string>> heldJobAttributes(const std::string& queue);

// The same for a job of lp run without the user's and the server's lpoptions
// files: what every user's lp job gets from the queue.
std::vector<std::pair<std::string, std::string>> queueWideHeldJobAttributes(const std::string& queue);

// The same for a job sent straight to cupsd over IPP with no attributes of
// its own (ipptool Print-Job, held): it gets only the defaults stored for the
// queue, which cupsd adds to it, as jobs of IPP Everywhere clients do.
std::vector<std::pair<std::string, std::string>> ippHeldJobAttributes(const std::string& queue);

// The value of one attribute in such a list, or the empty text.
std::string valueOf(const std::vector<std::pair<std::string, std::string>>& attributes, const std::string& name);

// The path of the queue's PPD in the private cupsd's ppd folder (matched
// ignoring case, as cupsd names it as the queue was first spelt).
std::string queuePPDPath(const std::string& queue);

} // namespace TestSupport
