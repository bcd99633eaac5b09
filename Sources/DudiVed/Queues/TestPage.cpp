// The generated test page: a one-page US Letter PDF of line art, written
// into the user's private temporary directory.
#include "DudiVed/Queues/TestPage.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/TarnelError.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <random>
#include <unistd.h>

namespace DudiVed::QueueActions {

namespace {

    // The final name: each generated page replaces the one written before it.
    constexpr const char* testPageName = "tarnel-testpage.pdf";
    // US Letter in PDF points: 612 × 792 is 8.5 × 11 inches at 72 points per inch.
    constexpr double pageWidth = 612;
    constexpr double pageHeight = 792;
    constexpr double inset = 36;
    constexpr double lineWidth = 4;

    const char* const createFailure = "couldn’t create a test page PDF";

    // A file created for this process alone; removed again unless kept.
    class NewFile {
    public:
        // Tries up to 100 random 12-character names drawn from 36 symbols. A name that already
        // exists (EEXIST) is retried, and any other open error ends the loop at once. The
        // constructor throws when no file was created.
        explicit NewFile(const std::string& directory)
        {
            std::random_device random;
            const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
            for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
                std::string name = directory + "/.tarnel-testpage-";
                for (int i = 0; i < 12; ++i)
                    name += digits[random() % 36];
                name += ".pdf";
                // O_EXCL and O_NOFOLLOW: never write through a name someone else
                // planted.
                const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    fd_ = fd;
                    path_ = std::move(name);
                } else if (errno != EEXIST) {
                    break;
                }
            }
            if (fd_ < 0) throw TarnelError::failed(createFailure);
        }
        // Runs on every exit after construction, exceptions thrown while drawing included, so a
        // half-written file is closed and removed. After keep() the name has been renamed away and
        // must not be unlinked.
        ~NewFile()
        {
            closeFile();
            if (!kept_) ::unlink(path_.c_str());
        }
        NewFile(const NewFile&) = delete;
        NewFile& operator=(const NewFile&) = delete;

        int fd() const { return fd_; }
        const std::string& path() const { return path_; }
        // Closes at most once and reports the result, since close can report a write error the
        // earlier writes did not; later calls return true.
        bool closeFile()
        {
            if (fd_ < 0) return true;
            const bool closed = ::close(fd_) == 0;
            fd_ = -1;
            return closed;
        }
        void keep() { kept_ = true; }

    private:
        int fd_ = -1;
        std::string path_;
        bool kept_ = false;
    };

    // Shared between generatedTestPage and the write callback. Cairo only learns of WRITE_ERROR,
    // so the flag lets the caller see lost bytes directly.
    struct WriteState {
        int fd = -1;
        bool failed = false;
    };

    // Cairo's stream callback. write may accept fewer bytes than asked, so the loop advances by
    // what was written until the buffer is out, and it retries a write interrupted by a signal.
    cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length)
    {
        auto* state = static_cast<WriteState*>(closure);
        while (length > 0) {
            const ssize_t written = ::write(state->fd, data, length);
            if (written < 0) {
                if (errno == EINTR) continue;
                state->failed = true;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            data += written;
            length -= static_cast<unsigned int>(written);
        }
        return CAIRO_STATUS_SUCCESS;
    }

    struct SurfaceRelease {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    struct ContextRelease {
        void operator()(cairo_t* context) const { cairo_destroy(context); }
    };

    // Draws the page in PDF default user space (origin at the lower left).
    void drawPage(cairo_t* cr)
    {
        // Flipping the y axis puts the origin at the lower left, as in PDF user space, so the
        // coordinates below read as PDF coordinates.
        cairo_translate(cr, 0, pageHeight);
        cairo_scale(cr, 1, -1);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, lineWidth);
        // The frame runs 36..576 across and 36..756 up; stroked 4 wide, 2 points fall on each side
        // of the path.
        cairo_rectangle(cr, inset, inset, pageWidth - 2 * inset, pageHeight - 2 * inset);
        cairo_stroke(cr);
        // The frame's two diagonals, corner to corner, drawn as one path and stroked together.
        cairo_move_to(cr, inset, inset);
        cairo_line_to(cr, pageWidth - inset, pageHeight - inset);
        cairo_move_to(cr, inset, pageHeight - inset);
        cairo_line_to(cr, pageWidth - inset, inset);
        cairo_stroke(cr);
        cairo_show_page(cr);
    }

} // namespace

std::string generatedTestPage(const std::string& /*queue*/)
{
    // The temporary file is created in the same directory as the final path, so the rename below
    // stays within one file system and replaces the old page in one step.
    const std::string directory = Platform::privateTemporaryDirectory();
    const std::string path = directory + "/" + testPageName;

    // Written under a fresh name and renamed into place, so lp always reads
    // a complete page even when two are generated at once.
    NewFile file(directory);
    WriteState state { file.fd(), false };
    {
        // The inner scopes destroy the context before the surface is finished, and the surface
        // before the file is closed, so every byte cairo emits has passed through writeToFile
        // before closeFile runs.
        std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
            cairo_pdf_surface_create_for_stream(writeToFile, &state, pageWidth, pageHeight));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw TarnelError::failed(createFailure);
        {
            std::unique_ptr<cairo_t, ContextRelease> context(cairo_create(surface.get()));
            if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) throw TarnelError::failed(createFailure);
            drawPage(context.get());
            // Drawing errors stay in the context's status, so one check after drawPage covers
            // every drawing call.
            if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) throw TarnelError::failed(createFailure);
        }
        // Finishing writes the rest of the PDF through the callback; its errors show only in the
        // surface status.
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw TarnelError::failed(createFailure);
    }
    // state.failed records any write error from the callback, and a failed close means the data
    // may not be complete. Either way the throw lets the NewFile destructor remove the temporary.
    if (state.failed || !file.closeFile()) throw TarnelError::failed(createFailure);
    if (::rename(file.path().c_str(), path.c_str()) != 0) throw TarnelError::failed(createFailure);
    // After the rename the temporary name no longer names this file, so the destructor must leave
    // it alone.
    file.keep();
    return path;
}

} // namespace DudiVed::QueueActions
