"""Unusual and hostile argument values shared by the binding tests: subclasses of the accepted
types, and objects whose conversions return what they are given or raise what they are given."""


class Abort(BaseException):
    """Not an Exception: must pass through every layer untouched."""


class StrSub(str):
    def __str__(self):  # the binder reads the characters, never str()
        raise AssertionError("str() called on a str argument")


class IntSub(int):
    pass


class FloatSub(float):
    pass


class Floaty:
    """__float__ returns the value it was made with, whatever its type."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class Index:
    """__index__ returns the value it was made with."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Raising:
    """__float__ and __index__ raise the error it was made with, each time with a fresh traceback
    (one error raised again and again would otherwise grow its traceback without end)."""

    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error.with_traceback(None)

    def __index__(self):
        raise self.error.with_traceback(None)
