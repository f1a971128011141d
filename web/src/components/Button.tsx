// The button of the interface: five variants, four sizes, a press that shrinks it with the
// press spring (not when disabled or when motion is reduced).
import { motion } from 'motion/react';
import type { ComponentPropsWithoutRef } from 'react';

import { springs, useReducedMotion } from './motion';

export type ButtonVariant = 'primary' | 'secondary' | 'outline' | 'ghost' | 'danger';
export type ButtonSize = 'sm' | 'md' | 'lg' | 'icon';

const sizeClasses: Record<ButtonSize, string> = {
  sm: 'h-7 px-2.5 text-[12.5px]',
  md: 'h-9 px-3.5 text-[13.5px]',
  lg: 'h-11 px-5 text-[14.5px]',
  icon: 'h-7 w-7 justify-center p-0',
};

const variantClasses: Record<ButtonVariant, string> = {
  primary: 'bg-ink text-paper hover:opacity-90',
  secondary: 'border border-border hover:bg-hover',
  outline: 'border border-border',
  ghost: 'text-muted hover:bg-hover',
  danger: 'text-danger hover:bg-hover',
};

export type ButtonProps = Omit<
  ComponentPropsWithoutRef<'button'>,
  'onAnimationStart' | 'onDrag' | 'onDragEnd' | 'onDragStart'
> & {
  variant?: ButtonVariant;
  size?: ButtonSize;
};

export function Button({ variant = 'secondary', size = 'md', disabled, className = '', type, ...rest }: ButtonProps) {
  const reduced = useReducedMotion() ?? false;
  const pressable = !disabled && !reduced;
  return (
    <motion.button
      type={type ?? 'button'}
      disabled={disabled}
      whileTap={pressable ? { scale: 0.96 } : undefined}
      transition={springs.press}
      className={`inline-flex items-center gap-1.5 rounded-md font-medium select-none ${sizeClasses[size]} ${variantClasses[variant]} ${disabled ? 'pointer-events-none opacity-50' : ''} ${className}`}
      {...rest}
    />
  );
}
