// Link checking lands here.
