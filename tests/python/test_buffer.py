"""RenderResult's pixels through the buffer protocol: read-only, shape (height, width, 4), shared
with memoryview, NumPy and Pillow without copying, and kept alive by the views."""

import ctypes
import gc
import sys

import numpy
import pytest
from PIL import Image

from quarnel import FontSystem, LayoutOptions, Quarnel, render

# The request flags of the C buffer interface.
PyBUF_WRITABLE = 0x0001
PyBUF_F_CONTIGUOUS = 0x0040 | 0x0010 | 0x0008

WIDTH, HEIGHT = 23, 11  # odd and unequal, so that swapped axes or strides show


@pytest.fixture(scope="module")
def modern(font_dir):
    return FontSystem.modern()


def make_result(fonts, text="§cHi §lthere", width=WIDTH, height=HEIGHT):
    return render(fonts, Quarnel.parse(text), width, height, LayoutOptions(8).with_shadow(True))


@pytest.fixture
def result(modern):
    made = make_result(modern)
    assert any(made.data()[3::4]), "the fixture image must have ink"
    return made


def as_memoryview(r):
    return memoryview(r)


def as_numpy(r):
    return numpy.asarray(r)


def as_pillow(r):
    return Image.frombuffer("RGBA", (r.width, r.height), r, "raw", "RGBA", 0, 1)


VIEWS = [as_memoryview, as_numpy, as_pillow]


def request_buffer(obj, flags):
    """Asks for a buffer with raw request flags, as a C consumer would; the exporter's error is raised."""
    get = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object, ctypes.c_void_p, ctypes.c_int)(
        ("PyObject_GetBuffer", ctypes.pythonapi))
    release = ctypes.PYFUNCTYPE(None, ctypes.c_void_p)(("PyBuffer_Release", ctypes.pythonapi))
    view = ctypes.create_string_buffer(256)  # larger than a Py_buffer
    get(obj, view, flags)
    release(view)


def test_memoryview_describes_the_pixels(result):
    view = memoryview(result)
    assert (view.format, view.itemsize, view.ndim) == ("B", 1, 3)
    assert view.shape == (HEIGHT, WIDTH, 4)
    assert view.strides == (WIDTH * 4, 4, 1)
    assert view.readonly and view.c_contiguous
    assert view.nbytes == WIDTH * HEIGHT * 4
    assert view.obj is result


@pytest.mark.parametrize("make_view", VIEWS)
def test_every_view_gives_the_pixels_of_data(result, make_view):
    assert make_view(result).tobytes() == result.data()


def test_indexing_follows_rows_then_pixels_then_channels(result):
    data = result.data()
    x, y = next((i // 4 % WIDTH, i // 4 // WIDTH) for i in range(3, len(data), 4) if data[i])
    expected = tuple(data[(y * WIDTH + x) * 4:(y * WIDTH + x) * 4 + 4])
    assert tuple(memoryview(result)[y, x, c] for c in range(4)) == expected
    assert tuple(numpy.asarray(result)[y, x]) == expected
    assert as_pillow(result).getpixel((x, y)) == expected


def test_numpy_shares_the_result_memory_and_data_copies(result):
    first, second = numpy.asarray(result), numpy.asarray(result)
    assert (first.dtype, first.shape) == (numpy.uint8, (HEIGHT, WIDTH, 4))
    assert not first.flags.owndata
    assert numpy.shares_memory(first, second)
    assert numpy.shares_memory(first, numpy.asarray(memoryview(result)))
    copied = numpy.frombuffer(result.data(), dtype=numpy.uint8)
    assert not numpy.shares_memory(first, copied)
    assert not numpy.shares_memory(copied, numpy.frombuffer(result.to_bytes(), dtype=numpy.uint8))


@pytest.mark.parametrize("make_view", VIEWS)
def test_a_view_holds_the_result_until_it_goes(result, make_view):
    before = sys.getrefcount(result)
    view = make_view(result)
    assert sys.getrefcount(result) > before
    del view
    gc.collect()
    assert sys.getrefcount(result) == before


def test_pillow_maps_the_buffer_rather_than_copying(result):
    image = as_pillow(result)
    assert image.readonly == 1
    assert (image.mode, image.size) == ("RGBA", (WIDTH, HEIGHT))


@pytest.mark.parametrize("make_view", VIEWS)
def test_view_outlives_the_result(modern, make_view):
    result = make_result(modern)
    expected = result.data()
    view = make_view(result)
    del result
    gc.collect()
    # Same-sized images with other pixels, to take the freed memory if the view had let it go.
    others = [make_result(modern, "§9other §nink") for _ in range(4)]
    assert view.tobytes() == expected
    assert all(o.data() != expected for o in others)


def test_writing_through_views_is_refused(result):
    view = memoryview(result)
    with pytest.raises(TypeError, match="^cannot modify read-only memory$"):
        view[0, 0, 0] = 1
    array = numpy.asarray(result)
    assert not array.flags.writeable
    with pytest.raises(ValueError, match="^assignment destination is read-only$"):
        array[0, 0, 0] = 1
    assert result.data() == view.tobytes()


@pytest.mark.parametrize(
    ("flags", "message"),
    [
        (PyBUF_WRITABLE, "RenderResult is read-only"),
        (PyBUF_F_CONTIGUOUS, "RenderResult pixels are not Fortran contiguous"),
    ],
)
def test_requests_the_pixels_cannot_meet_raise_buffer_error(result, flags, message):
    with pytest.raises(BufferError, match=f"^{message}$"):
        request_buffer(result, flags)


@pytest.mark.parametrize(("width", "height"), [(0, 0), (0, 3), (5, 0)])
def test_empty_image_gives_an_empty_view(modern, width, height):
    result = make_result(modern, width=width, height=height)
    view = memoryview(result)
    assert (view.shape, view.strides, view.nbytes) == ((height, width, 4), (width * 4, 4, 1), 0)
    assert view.tobytes() == b""
    assert numpy.asarray(result).shape == (height, width, 4)
